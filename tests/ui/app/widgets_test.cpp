/*
 * The tests build real Qt widgets and rendered images, then check them through pixels, state
 * getters and synthetic events. Pure rendering functions are probed at chosen pixels, where a
 * tolerance absorbs rounding, while the interactive widgets receive mouse, key, enter, leave and
 * focus events and report which state or colour they ended in. A counter passed as the button
 * command shows whether an event sequence really triggered it. Most checks follow an event
 * directly, because it is delivered before the sending call returns; a timed state change has to
 * be awaited with the event loop running.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include "ui/widgets/glossy_button.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/widgets/glossy_render.h"
#include "ui/widgets/input_helpers.h"
#include "ui/widgets/outline_button.h"
#include "ui/widgets/rounded_entry.h"
#include "ui/widgets/teal_banner.h"

namespace jorvo {
namespace {

Rgb rgb_at(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue()};
}

int alpha_at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).alpha();
}

// Each channel is compared on its own and the limit is inclusive, so with tolerance 1 a difference
// of 1 in all three channels still passes. Alpha plays no part; alpha_at is there for that.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

TEST(GlossyColoursTest, StateColoursFollowTheirRules) {
    const Rgb base{60, 160, 60};
    // Hover adds 20 to each channel and Pressed takes 20 off. For Disabled, red goes from 60 to
    // 95.4 on the way to the grey and green from 160 to 135.4; dropping the fraction and adding 30
    // gives 125 and 165.
    EXPECT_EQ(glossy_state_colour(base, GlossyState::Normal), base);
    EXPECT_EQ(glossy_state_colour(base, GlossyState::Hover), (Rgb{80, 180, 80}));
    EXPECT_EQ(glossy_state_colour(base, GlossyState::Pressed), (Rgb{40, 140, 40}));
    // Grey 119 (18 + 94.4 + 6.6), 60 % of the way there, then 30 lighter.
    EXPECT_EQ(glossy_state_colour(base, GlossyState::Disabled), (Rgb{125, 165, 125}));
    // Channels stop at the ends of the scale.
    EXPECT_EQ(lighten({250, 10, 128}, 20), (Rgb{255, 30, 148}));
    EXPECT_EQ(darken({250, 10, 128}, 20), (Rgb{230, 0, 108}));
    // Each channel takes two lower-case hex digits, so 10 must come out as 0a and not as a single
    // a.
    EXPECT_EQ(rgb_hex({10, 32, 255}), "#0a20ff");
}

TEST(GlossyRenderTest, DepthZeroIsOneFlatColourAndDepthGivesAGradient) {
    GlossyLook flat;
    flat.depth = 0;
    const QImage image = render_glossy_image(180, 44, flat, GlossyState::Normal);
    ASSERT_EQ(image.size(), QSize(180, 44));
    // Rows 5 to 38 leave out five rows at the top and five at the bottom, where the margin and the
    // border lie; only the fill has to be flat.
    for (int y = 5; y <= 38; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(near(rgb_at(image, 90, y), flat.base, 1));
    }

    GlossyLook glossy;  // depth 1
    const QImage shaded = render_glossy_image(180, 44, glossy, GlossyState::Normal);
    // The default look has to be lighter at the top: the green of row 8 must exceed that of row 38
    // by at least 31.
    EXPECT_GT(rgb_at(shaded, 90, 8).g, rgb_at(shaded, 90, 38).g + 30);

    // Negative depth counts as none.
    GlossyLook negative;
    negative.depth = -2;
    EXPECT_EQ(render_glossy_image(180, 44, negative, GlossyState::Normal), image);
}

TEST(GlossyRenderTest, FocusedImageCarriesTheFocusBorderAndCornersAreRound) {
    GlossyLook look;
    const QImage focused = render_glossy_image(180, 44, look, GlossyState::Focused);
    // Rows 0 and 1 are margin, so the border is sampled just inside them: row 3 for the focus
    // colour, row 2 for the normal edge, which is the base darkened by 60.
    EXPECT_TRUE(near(rgb_at(focused, 90, 3), look.focus_border, 12));
    const QImage normal = render_glossy_image(180, 44, look, GlossyState::Normal);
    EXPECT_TRUE(near(rgb_at(normal, 90, 2), darken(look.base, 60), 20));
    // Outside the 2-pixel margin and in the rounded corner nothing is drawn.
    EXPECT_EQ(alpha_at(normal, 0, 20), 0);
    EXPECT_EQ(alpha_at(normal, 3, 3), 0);
}

TEST(GlossyRenderTest, PillCornersFollowTheRadius) {
    GlossyLook pill;
    pill.pill = true;
    pill.base = {85, 165, 45};
    EXPECT_EQ(alpha_at(render_glossy_image(120, 36, pill, GlossyState::Normal), 4, 4), 0);
    pill.corner_radius = 0;
    // Pixel (3, 3) is nearer the corner than the (4, 4) found empty above, so it can only be
    // opaque if the radius of 0 really squares the corner.
    EXPECT_EQ(alpha_at(render_glossy_image(120, 36, pill, GlossyState::Normal), 3, 3), 255);
}

// The command captures this, so a counter must outlive the button that holds its command and must
// not be moved meanwhile. The tests declare it before the button, which makes it the last of the
// two to be destroyed.
class ClickCounter {
  public:
    std::function<void()> command() {
        return [this] { ++runs; };
    }
    int runs = 0;
};

// The event goes straight to the widget, so hovering does not depend on where the real pointer is,
// and the new state can be read as soon as the call returns.
void send_enter(QWidget* widget) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &enter);
}

TEST(GlossyButtonTest, CommandRunsOnlyForAReleaseInside) {
    ClickCounter counter;
    GlossyButton::Options options;
    options.command = counter.command();
    GlossyButton button(nullptr, options);
    button.show();

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(button.state(), GlossyButtonBase::State::Pressed);
    EXPECT_EQ(button.image_state(), GlossyState::Pressed);
    // The point (400, 20) is beyond the right edge, so the release cancels the click. The button
    // still ends up focused, which is why the state is Focused and not Normal.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(400, 20));
    EXPECT_EQ(counter.runs, 0);
    EXPECT_EQ(button.state(), GlossyButtonBase::State::Focused);
    EXPECT_EQ(button.image_state(), GlossyState::Focused);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(21, 21));
    EXPECT_EQ(counter.runs, 1);
    // After a release inside, the pointer is over a button that also has the focus, and this
    // combination has an image of its own.
    EXPECT_EQ(button.image_state(), GlossyState::FocusedHover);
}

TEST(GlossyButtonTest, HoverAndKeysSwapImages) {
    ClickCounter counter;
    GlossyButton::Options options;
    options.command = counter.command();
    GlossyButton button(nullptr, options);
    button.show();

    send_enter(&button);
    EXPECT_EQ(button.state(), GlossyButtonBase::State::Hover);
    EXPECT_EQ(button.image_state(), GlossyState::Hover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.image_state(), GlossyState::Normal);

    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(counter.runs, 1);
    EXPECT_EQ(button.image_state(), GlossyState::Pressed);
    // A key runs the command at once but leaves the Pressed image up until a later turn of the
    // event loop. The wait runs that loop and ends as soon as the image changes; 10000 ms is only
    // the upper limit.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return button.image_state() != GlossyState::Pressed; }, 10000));
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(counter.runs, 2);
}

TEST(GlossyButtonTest, DisabledButtonIgnoresPointerKeysAndFocus) {
    ClickCounter counter;
    GlossyButton::Options options;
    options.command = counter.command();
    GlossyButton button(nullptr, options);
    button.show();
    button.setEnabled(false);
    EXPECT_EQ(button.image_state(), GlossyState::Disabled);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(&button, Qt::Key_Return);
    // QWidget holds back mouse and key events from a disabled widget, but Enter and FocusIn still
    // reach its handlers, so the button has to ignore these two by itself.
    send_enter(&button);
    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(&button, &focus);
    EXPECT_EQ(counter.runs, 0);
    EXPECT_EQ(button.image_state(), GlossyState::Disabled);
    // A direct call is bound by the enabled state too, not just the event handlers.
    button.invoke();
    EXPECT_EQ(counter.runs, 0);

    button.setEnabled(true);
    // Normal, and not a hover or focus image, shows that the events received while disabled left
    // no trace.
    EXPECT_EQ(button.image_state(), GlossyState::Normal);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST(GlossyPillButtonTest, LookSettersRenderAgainAndFontsResolve) {
    GlossyPillButton::Options options;
    options.text = "OK";
    GlossyPillButton pill(nullptr, options);
    EXPECT_EQ(pill.cursor().shape(), Qt::PointingHandCursor);
    const QImage before = pill.state_image(GlossyState::Normal);
    pill.set_base_colour({200, 40, 40});
    const QImage after = pill.state_image(GlossyState::Normal);
    // The images must follow a colour change; a stale cached image would compare equal here.
    EXPECT_NE(before, after);
    EXPECT_GT(rgb_at(after, 60, 30).r, rgb_at(after, 60, 30).g);

    // The two paths belong to different systems, yet both must resolve on one machine, so the
    // family has to come from the path and not from opening the file. Without a path some
    // non-empty family is still expected.
    EXPECT_EQ(pill_font_family(QString("C:/Windows/Fonts/meiryo.ttc")), "Meiryo");
    EXPECT_EQ(pill_font_family(QString("/usr/share/fonts/NotoSansCJK-Bold.ttc")),
              "Noto Sans CJK JP");
    EXPECT_FALSE(pill_font_family(std::nullopt).isEmpty());
}

TEST(OutlineButtonTest, ReleaseOutsideRestoresTheFillWithoutTheCommand) {
    ClickCounter counter;
    OutlineButton::Options options;
    options.command = counter.command();
    OutlineButton button(nullptr, options);
    button.show();

    send_enter(&button);
    EXPECT_EQ(button.current_fill(), OutlineButton::kHoverFill);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button.current_fill(), OutlineButton::kPressedFill);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 200));
    // The point (10, 200) is below the button, so the fill returns to plain white and not to the
    // hover fill it had before the press.
    EXPECT_EQ(button.current_fill(), QColor("white"));
    EXPECT_EQ(counter.runs, 0);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // Press and release need not be at the same point; it is enough that both are inside the
    // button.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(149, 43));
    EXPECT_EQ(counter.runs, 1);
    button.set_text("New label");
    EXPECT_EQ(button.text(), "New label");
}

TEST(RoundedEntryTest, MaskedEntryKeepsItsTextAndOutlineFollowsFocus) {
    RoundedEntry::Options options;
    options.mask = QChar(0x25CF);
    options.focus_border = QColor("#3a7a3a");
    RoundedEntry entry(nullptr, options);
    entry.set("pass word");
    EXPECT_EQ(entry.get(), "pass word");
    // The mask changes only what is displayed, while get() must return the real text. The second
    // set() then has to replace that text, not add to it.
    EXPECT_NE(entry.entry()->displayText(), "pass word");
    entry.set("other");
    EXPECT_EQ(entry.get(), "other");

    EXPECT_EQ(entry.outline_colour(), QColor("#c0c0c0"));
    QFocusEvent in(QEvent::FocusIn);
    // The inner line edit is what takes the focus, so the events go to it, and the outline of the
    // surrounding widget has to follow.
    QApplication::sendEvent(entry.entry(), &in);
    EXPECT_EQ(entry.outline_colour(), QColor("#3a7a3a"));
    int left = 0;
    entry.on_focus_out([&] { ++left; });
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(entry.entry(), &out);
    EXPECT_EQ(entry.outline_colour(), QColor("#c0c0c0"));
    EXPECT_EQ(left, 1);
    // The inner entry sits inside the rounded box.
    EXPECT_EQ(entry.entry()->x(), 6 + 6);
    // This gives 276, so the entry spans 12 to 288 and leaves the same 12 pixels free on the right
    // as on the left.
    EXPECT_EQ(entry.entry()->width(), 300 - 2 * 6 - 12);
}

TEST(InputHelpersTest, PrintableAsciiRule) {
    // Accepted characters run from ! to ~, which leaves out the space just below that range and
    // the delete character just above it. One bad character spoils the whole text, and an empty
    // text counts as valid.
    const std::pair<QString, bool> cases[] = {
        {"", true},      {"!", true},       {"~", true},     {"abcXYZ019", true}, {"a b", false},
        {"a\tb", false}, {"\u00a5", false}, {"パス", false}, {"\x7f", false},     {"pass!~#", true},
    };
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(_validate_ascii(text), ok);
    }
}

TEST(InputHelpersTest, AsciiValidatorRefusesKeystrokesAndPastes) {
    QLineEdit field;
    field.setValidator(new AsciiValidator(&field));
    field.show();
    // Typed keys are judged one by one: the space is refused and the c after it still goes in.
    QTest::keyClicks(&field, "ab c");
    EXPECT_EQ(field.text(), "abc");
    field.insert(QString::fromUtf8("日本"));
    // An insertion is taken whole or not at all, so "x y" adds nothing instead of being reduced to
    // "xy".
    field.insert("x y");
    EXPECT_EQ(field.text(), "abc");
    field.insert("!~");
    EXPECT_EQ(field.text(), "abc!~");
    field.clear();
    EXPECT_EQ(field.text(), "");

    // Without an input-method service the switch is a harmless no-op.
    _disable_ime_for(&field);
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&field, &in);
    EXPECT_FALSE(_ime_halfwidth_alphanumeric(&field));
    EXPECT_EQ(field.text(), "");
}

TEST(TealBannerTest, GradientCornersAndSize) {
    TealBannerOptions flat;
    // Text and border are removed so that the sampled pixels show only the background.
    flat.text.clear();
    flat.gradient_strength = 0;
    flat.border_colour.reset();
    const QImage image = render_teal_banner(flat);
    ASSERT_EQ(image.size(), QSize(460, 48));
    for (int x : {20, 230, 440}) {
        EXPECT_TRUE(near(rgb_at(image, x, 24), flat.edge_colour, 1)) << x;
    }
    // Automatic corners are cut; radius 0 leaves them square.
    EXPECT_LT(alpha_at(image, 0, 0), 40);
    flat.corner_radius = 0;
    EXPECT_EQ(alpha_at(render_teal_banner(flat), 0, 0), 255);

    TealBannerOptions shaded;
    shaded.text.clear();
    shaded.border_colour.reset();
    const QImage gradient = render_teal_banner(shaded);
    // With the default strength the middle is lighter than the area near the edge: its green must
    // be at least 41 higher.
    EXPECT_GT(rgb_at(gradient, 230, 24).g, rgb_at(gradient, 20, 24).g + 40);
}

TEST(TealBannerTest, UpdateSizeAndTextAndAMissingFont) {
    TealBannerOptions options;
    options.font = "/no/such/font.ttf";
    TealBanner banner(nullptr, options);
    EXPECT_FALSE(banner.image().isNull());
    banner.update_size(300, 40);
    // The widget is one pixel larger than its image in each direction, so the two sizes must not
    // be compared directly.
    EXPECT_EQ(banner.size(), QSize(301, 41));
    EXPECT_EQ(banner.image().size(), QSize(300, 40));
    const QImage before = banner.image();
    banner.update_text("Another name 3段");
    EXPECT_NE(banner.image(), before);
}

}  // namespace
}  // namespace jorvo
