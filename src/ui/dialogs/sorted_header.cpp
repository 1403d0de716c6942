/*
 * Swaps a table's horizontal header for one that highlights a single column. The caller names that
 * column through set_sorted(), which stores it and schedules a repaint; paintSection() reads it
 * when Qt next redraws. Nothing here sorts rows.
 */
#include "ui/dialogs/sorted_header.h"

#include <QPainter>
#include <QTableView>
#include <vector>

namespace jorvo {

SortedHeader* SortedHeader::install(QTableView* table) {
    QHeaderView* old = table->horizontalHeader();
    auto* header = new SortedHeader(table);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(old->stretchLastSection());
    header->setFont(old->font());
    // Widths are taken before the swap, because setHorizontalHeader() deletes the old header the
    // table owns, and reapplied after it, once the new header has the table's model and so has
    // sections to resize.
    std::vector<int> widths;
    for (int i = 0; i < old->count(); ++i) widths.push_back(old->sectionSize(i));
    table->setHorizontalHeader(header);
    for (int i = 0; i < static_cast<int>(widths.size()); ++i) header->resizeSection(i, widths[i]);
    return header;
}

SortedHeader::SortedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    // Only the sorted column is marked; the chosen row leaves the header alone.
    setHighlightSections(false);
}

void SortedHeader::set_sorted(int column) {
    if (sorted_ == column) return;
    sorted_ = column;
    viewport()->update();
}

void SortedHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    if (logical != sorted_) return QHeaderView::paintSection(painter, rect, logical);
    painter->save();
    painter->fillRect(rect, QColor("#e2f0d9"));
    painter->setPen(QColor("#d9d9d9"));
    // The base class paints nothing for the sorted column, so its right and bottom borders are
    // drawn by hand.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(QColor("#217346"));
    painter->setFont(font());
    const QVariant alignment = model()->headerData(logical, Qt::Horizontal, Qt::TextAlignmentRole);
    const int flags = alignment.isValid() ? alignment.toInt() : int(Qt::AlignCenter);
    painter->drawText(rect.adjusted(4, 0, -4, 0), flags,
                      model()->headerData(logical, Qt::Horizontal).toString());
    painter->restore();
}

}  // namespace jorvo
