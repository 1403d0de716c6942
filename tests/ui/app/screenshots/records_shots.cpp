#include "records_shots.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

#include "app/app.h"
#include "base/lang.h"
#include "shot_file.h"
#include "store/user_database.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/kifu_dialog.h"

namespace jorvo::shots {

namespace {

KifuDialog* shown_list() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<KifuDialog*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

}  // namespace

bool shoot_record_list(App& app, const std::filesystem::path& out) {
    const std::string me = app.own_handle();
    const MoveHistory moves{MoveRecord::move(BLACK, 3, 3), MoveRecord::move(WHITE, 15, 15)};
    app.db->save_game_record(me, "1級", "sakura", "2級", "黒6目半勝ち", 6.5, moves);
    app.db->save_game_record("takeshi", "初段", me, "1級", "白中押し勝ち", 6.5, moves);
    bool ok = true;
    for (const char* lang : {"ja", "en"}) {
        set_language(lang);
        app.open_records_dialog();
        KifuDialog* list = shown_list();
        if (!list || !QTest::qWaitFor([&] { return !list->busy(); }, 30000)) {
            std::fprintf(stderr, "record list: the list did not load\n");
            return false;
        }
        if (!list->rows().empty()) list->_choose(list->rows().front().id);
        list->_sort_by(1);
        list->_sort_by(1);
        ok &= save(list, out, std::string("records_") + lang);
        list->close();
        QTest::qWait(50);
    }
    set_language("ja");
    return ok;
}

}  // namespace jorvo::shots
