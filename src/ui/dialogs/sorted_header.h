#pragma once
// The header of a sortable list: clickable sections, the sorted one drawn in the sorting
// colours (#e2f0d9 with #217346 text), every other one as the table's style draws it.

#include <QHeaderView>

class QTableView;

namespace jorvo {

class SortedHeader : public QHeaderView {
    Q_OBJECT

  public:
    // Replaces the table's horizontal header with a new SortedHeader and returns it.
    static SortedHeader* install(QTableView* table);

    explicit SortedHeader(QWidget* parent);
    // The sorted column; -1 for none.
    void set_sorted(int column);
    int sorted() const { return sorted_; }

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

  private:
    int sorted_ = -1;
};

}  // namespace jorvo
