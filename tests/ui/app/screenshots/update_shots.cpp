/*
 * Shows the prompt and then the progress window, each without a parent, and saves each once it is
 * visible. A failed save still lets the second window be shot, but a window that stays away for
 * ten seconds ends the run.
 */
#include "update_shots.h"

#include <QTest>
#include <cstdio>

#include "base/constants.h"
#include "shot_file.h"
#include "ui/dialogs/update_windows.h"

namespace jorvo::shots {

bool shoot_update_windows(const std::string& lang, const std::filesystem::path& out) {
    QPointer<UpdatePromptWindow> prompt = show_update_available_prompt(
        nullptr, std::string(APP_VERSION), "1.2.634", [] {}, [] {},
        "今回は「瑞盤」が大きく進化します。\n起動まで１分程度時間がかかります。");
    // The QPointer becomes null if the window is deleted, so it is tested before isVisible.
    if (!QTest::qWaitFor([&] { return prompt && prompt->isVisible(); }, 10000)) {
        std::fprintf(stderr, "update windows: the prompt did not appear\n");
        return false;
    }
    bool ok = save(prompt, out, "update_prompt_" + lang);
    // Both callbacks are empty, so this answer starts no update.
    prompt->answer(false);

    const UpdateProgress progress = show_update_progress(nullptr);
    if (!QTest::qWaitFor([&] { return progress.window && progress.window->isVisible(); }, 10000)) {
        std::fprintf(stderr, "update windows: the progress window did not appear\n");
        return false;
    }
    progress.set_status("解凍中");
    progress.window->tick_dots();
    QTest::qWait(400);  // the ring turns a little
    ok &= save(progress.window, out, "update_progress_" + lang);
    progress.close();
    return ok;
}

}  // namespace jorvo::shots
