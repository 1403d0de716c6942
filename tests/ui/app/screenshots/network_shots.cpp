/*
 * Takes the pictures of the question and of the download windows with no download behind them:
 * progress and endings are fed in by hand. Each window is waited for, saved, then answered or
 * closed before the next one opens.
 */
#include "network_shots.h"

#include <QPointer>
#include <QTest>
#include <cstdio>

#include "base/lang.h"
#include "shot_file.h"
#include "ui/dialogs/network_download_windows.h"

namespace jorvo::shots {

namespace {

// The public network's size, so that the figures read as a real download does.
constexpr std::uint64_t NETWORK_BYTES = 3'827'339;

template <class W>
bool appeared(const QPointer<W>& window, const char* what) {
    // The QPointer is read anew at each poll, so a window destroyed meanwhile counts as not shown.
    if (QTest::qWaitFor([&] { return window && window->isVisible(); }, 10000)) return true;
    std::fprintf(stderr, "network windows: the %s did not appear\n", what);
    return false;
}

}  // namespace

bool shoot_network_windows(const std::string& lang, const std::filesystem::path& out) {
    QPointer<NetworkOfferWindow> offer = show_network_offer(
        nullptr, [] {}, [] {});
    if (!appeared(offer, "question")) return false;
    bool ok = save(offer, out, "network_offer_" + lang);
    offer->answer(false);

    const struct {
        const char* name;
        NetworkDownloadWindow::State end;
        const char* message;
    } ends[] = {
        {"network_download_done_", NetworkDownloadWindow::State::Done, "ainet_dl_done"},
        {"network_download_failed_", NetworkDownloadWindow::State::Failed, "ainet_err_checksum"}};
    for (std::size_t i = 0; i < std::size(ends); ++i) {
        QPointer<NetworkDownloadWindow> window = show_network_download_window(nullptr, [] {});
        if (!appeared(window, "download window")) return false;
        // 37 % comes to 1,416,115 of 3,827,339 bytes, multiplied before dividing to keep the
        // integer result exact to the byte.
        window->set_progress(NETWORK_BYTES * 37 / 100, NETWORK_BYTES);
        // Both passes reach 37 %, but only the first saves that picture and goes on to the full
        // size; the failure strikes at 37 %.
        if (i == 0) {
            ok &= save(window, out, "network_download_" + lang);
            window->set_progress(NETWORK_BYTES, NETWORK_BYTES);
        }
        window->finish(ends[i].end, QString::fromStdString(L(ends[i].message)));
        ok &= save(window, out, ends[i].name + lang);
        window->close();
    }
    return ok;
}

}  // namespace jorvo::shots
