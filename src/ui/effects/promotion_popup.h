#pragma once
// The celebration of a promotion: a borderless window over everything with falling
// cherry-blossom petals and a large golden message, while the celebration song plays. Purely
// decorative; it changes no state and reports no errors.

#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <random>
#include <vector>

namespace jorvo {

inline constexpr const char* PROMOTION_BG = "#fdeff2";
inline constexpr int PROMOTION_PETALS = 40;
inline constexpr int PROMOTION_CLICK_GRACE_MS = 300;

// Window size for a work area of the given height and width, with the height fraction r.
QSize promotion_popup_size(int work_width, int work_height, double ratio);

class PromotionPopup : public QWidget {
    Q_OBJECT

  public:
    struct Petal {
        double x = 0;
        double y = 0;
        double speed = 0;
        double phase = 0;
        int image = -1;  // index into the petal images, -1: a drawn ellipse
        double size = 0;
        QColor colour;
    };

    explicit PromotionPopup(QWidget* master, const QString& rank = "1段",
                            const QString& player_name = QString());
    ~PromotionPopup() override;

    // Centres the window on the work area above all others, starts the song and the petals.
    void show();
    // Stops the petals and the song and destroys the window.
    void close();

    // One animation step (every 33 ms while shown).
    void animate();

    const QString& message() const { return message_; }
    const std::vector<Petal>& petals() const { return petals_; }
    int petal_image_count() const { return static_cast<int>(images_.size()); }
    bool running() const { return running_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void load_petal_images();
    void scatter_petals();

    QString message_;
    std::vector<QPixmap> images_;
    std::vector<Petal> petals_;
    QTimer animation_;
    QElapsedTimer since_built_;
    std::mt19937 rng_;
    bool running_ = false;
};

}  // namespace jorvo
