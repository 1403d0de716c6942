#include "ui/board/board_keys.h"

#include <algorithm>

#include "base/lang.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Letters for the game's actions, as most players' clients have them; the navigation row on Ctrl
// with the keys that move the cursor, so that the cursor keeps the plain ones.
constexpr BoardKeyBinding BINDINGS[] = {
    {BoardCommand::Play, "Return", "keys_play"},
    {BoardCommand::Pass, "P", "keys_pass"},
    {BoardCommand::Resign, "R", "keys_resign"},
    {BoardCommand::Score, "S", "keys_score"},
    {BoardCommand::First, "Ctrl+Home", "keys_first"},
    {BoardCommand::Back20, "Ctrl+PgUp", "keys_back20"},
    {BoardCommand::Back, "Ctrl+Left", "keys_back"},
    {BoardCommand::Auto, "A", "keys_auto"},
    {BoardCommand::Forward, "Ctrl+Right", "keys_forward"},
    {BoardCommand::Forward20, "Ctrl+PgDown", "keys_forward20"},
    {BoardCommand::Last, "Ctrl+End", "keys_last"},
    {BoardCommand::SayPoint, "I", "acc_key_point"},
    {BoardCommand::SayPosition, "O", "acc_key_summary"},
};

const BoardKeyBinding& binding_of(BoardCommand command) {
    return *std::find_if(std::begin(BINDINGS), std::end(BINDINGS),
                         [command](const BoardKeyBinding& b) { return b.command == command; });
}

}  // namespace

std::span<const BoardKeyBinding> board_key_bindings() {
    return BINDINGS;
}

QKeySequence board_key(BoardCommand command) {
    return QKeySequence(QString::fromLatin1(binding_of(command).keys));
}

QString board_key_text(BoardCommand command) {
    if (command == BoardCommand::Play) return qs(L("keys_name_play"));
    // As the keys are labelled on keyboards in every language: the arrow keys by arrows, the
    // others by their English names (the toolkit's translations spell some of them out).
    QString text = board_key(command).toString(QKeySequence::PortableText);
    text.replace("Left", QString::fromUtf8("←"));
    text.replace("Right", QString::fromUtf8("→"));
    return text;
}

QString tooltip_with_key(const QString& what, BoardCommand command) {
    return qs(L("keys_tooltip", what.toStdString(), board_key_text(command).toStdString()));
}

std::vector<KeyListRow> key_list_rows() {
    std::vector<KeyListRow> rows;
    rows.push_back({qs(L("keys_name_arrows")), qs(L("keys_cursor"))});
    rows.push_back({qs(L("keys_name_home_end")), qs(L("keys_row_ends"))});
    rows.push_back({qs(L("keys_name_pages")), qs(L("keys_column_ends"))});
    for (const BoardKeyBinding& b : BINDINGS) {
        rows.push_back({board_key_text(b.command), qs(L(b.action))});
    }
    rows.push_back({qs(L("keys_name_tab")), qs(L("keys_tab"))});
    rows.push_back({qs(L("keys_name_enter")), qs(L("keys_enter"))});
    rows.push_back({qs(L("keys_name_escape")), qs(L("keys_escape"))});
    return rows;
}

}  // namespace jorvo
