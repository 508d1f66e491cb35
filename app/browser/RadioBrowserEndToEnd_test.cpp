// Radio, the music folder and the search pop-over in the built program, used as a person uses them (the fixture,
// RadioBrowserOnDesktopTest, has the loopback services, the music folder with "B" and the boosted profiles). The
// library button opens the browser; signed out, radio's one entry opens the login window over the blurred main
// window. Signing in there rebuilds radio, "Local" selected, listing the catalogue's stations with their logos (the
// radio partner's notice comes with the first stations and is turned off); a double click on the tone station
// brings 1 kHz out on the user's sink at the booster's gain. In the search pop-over "B" on the library tab, Down
// and Return play the music folder's song (1.5 kHz); the radio tab finds the tone station, which plays
// the same way. After a restart the browser opens on "Local" again. Screenshots of each step are left with the
// test's output.

#include "app/browser/testsupport/RadioBrowserOnDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using browser::test::RadioBrowserOnDesktopTest;
using ui::test::XvfbDisplay;

class RadioBrowserEndToEnd : public RadioBrowserOnDesktopTest {
protected:
    // The library button opens the browser under the player.
    void openBrowser() {
        const auto [x, y] = libraryButton();
        click(x, y);
        ASSERT_TRUE(browserShows()) << "the library button opened no browser\n" << logs();
    }

    // Whether the outline shows a row's text at the sign-in entry's place: the sections are attached once every
    // source has its root list, and a choice before the browser has loaded is not acted on.
    bool outlineShows() {
        return XvfbDisplay::waitFor([&] {
            locateWindow();
            const auto [x, y] = signInEntry();
            const std::vector<uint32_t> band = display_->pixelsIn(origin_.x + 16, origin_.y + y - 8, 180, 16);
            return std::any_of(band.begin(), band.end(), [](uint32_t rgb) {
                return ((rgb >> 16) & 0xFF) > 0x90 && ((rgb >> 8) & 0xFF) > 0x90 && (rgb & 0xFF) > 0x90;
            });
        });
    }

    // Radio's sign-in entry, clicked: the login window, the gate's size, over the main window. Answers its id.
    std::string openLogin() {
        EXPECT_TRUE(outlineShows()) << "the source outline never showed its rows\n" << logs();
        screenShot("signed-out");
        const auto [x, y] = signInEntry();
        std::string login;
        // The browser may still be finishing its load when its rows show; a person clicks again.
        for (int attempt = 0; attempt < 3 && login.empty(); ++attempt) {
            click(x, y);
            login = otherWindow();
        }
        EXPECT_FALSE(login.empty()) << "the radio entry opened no login window\n" << logs();
        if (login.empty()) {
            return {};
        }
        screenShot("login-over-blurred-window");
        const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, login);
        const auto [width, height] = expectedLoginSize();
        EXPECT_TRUE(frame && std::abs(frame->width - width) <= 1 && std::abs(frame->height - height) <= 1)
            << "the login window is " << (frame ? frame->width : 0) << " x " << (frame ? frame->height : 0) << ", not "
            << width << " x " << height;
        return login;
    }

    // The window's pixels, once they stop changing after they changed from `before` into a state `wanted` accepts.
    bool windowChangesFrom(const std::string& window, const std::vector<uint32_t>& before,
                           const std::function<bool()>& wanted) {
        std::vector<uint32_t> last;
        return XvfbDisplay::waitFor([&] {
            const std::vector<uint32_t> now = pixelsOf(window);
            const bool settled = !now.empty() && now != before && now == last && wanted();
            last = now;
            return settled;
        });
    }

    // The e-mail, Continue, the password and Return: the server hears one check and one login, and the window goes.
    void signIn(const std::string& login) {
        const auto [emailX, emailY] = loginEmailField();
        clickIn(login, emailX, emailY);
        typeHere(kEmail);
        shot(login, "address-typed");
        const std::vector<uint32_t> typed = pixelsOf(login);
        const auto [continueX, continueY] = loginContinueButton();
        clickIn(login, continueX, continueY);
        ASSERT_TRUE(directortest::eventually([&] { return !requestsTo(accounts_, kCheckUserPath).empty(); }))
            << "the typed address was never checked\n"
            << requestLog() << logs();
        // The check's answer moves the window on to the password screen, whose field takes the keyboard. Until it
        // comes, the progress view covers the e-mail screen: a change too, but one that takes no password.
        const bool passwordScreen = windowChangesFrom(login, typed, [&] { return !showsLoginProgress(login); });
        if (!passwordScreen) {
            shot(login, "failed-password-screen");
        }
        ASSERT_TRUE(passwordScreen) << "the password screen never showed\n" << windowsSeen() << requestLog() << logs();
        shot(login, "password-screen");
        typeHere(kPassword);
        keysHere({"Return"});
        ASSERT_TRUE(directortest::eventually([&] { return !requestsTo(accounts_, kLoginPath).empty(); }))
            << "the password was never sent\n"
            << requestLog() << logs();
        ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !programWindows().contains(login); }))
            << "the login window stayed after the sign-in\n"
            << logs();
        const auto sent = requestsTo(accounts_, kLoginPath);
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_EQ(requestsTo(accounts_, kCheckUserPath).size(), 1u);
    }

    // How often each station's logo was asked for so far.
    std::vector<size_t> logoRequests() {
        return {requestsTo(plain_, kToneStation.logoPath).size(), requestsTo(plain_, kQuietStation.logoPath).size()};
    }

    // Radio rebuilt with "Local" chosen: the catalogue searched without a query (after `searchesBefore` searches),
    // both stations listed with the fake's logos, each logo asked for again after `logosBefore`.
    void expectLocalStations(const std::string& when, size_t searchesBefore, const std::vector<size_t>& logosBefore) {
        ASSERT_TRUE(directortest::eventually([&] {
            const std::vector<std::string> searches = stationSearches();
            return std::count(searches.begin() + std::ptrdiff_t(std::min(searchesBefore, searches.size())),
                              searches.end(), "") >= 1;
        })) << when
            << ": the local stations were never asked for\n"
            << requestLog() << logs();
        // Both stations listed with the fake's red logos, and no third row.
        const bool listed =
            XvfbDisplay::waitFor([&] { return showsRedLogo(0) && showsRedLogo(1) && !showsRedLogo(2); });
        if (!listed) {
            screenShot("failed-" + when);
        }
        ASSERT_TRUE(listed) << when << ": \"Local\" does not list the two stations with their logos\n"
                            << requestLog() << logs();
        screenShot(when + "-local-stations");
        // The browser's rows ask once per logo; after a restart the bar's restored station asks for its own too.
        const std::vector<size_t> logos = logoRequests();
        for (size_t station = 0; station < logos.size(); ++station) {
            if (searchesBefore == 0) {
                EXPECT_EQ(logos[station], 1u) << when << ": each logo is asked for once\n" << requestLog();
            } else {
                EXPECT_GT(logos[station], logosBefore[station]) << when << "\n" << requestLog();
            }
        }
    }

    // The first stations shown bring the radio partner's notice; its default button, "Ok, Got it." (bottom right,
    // 87 in from the right edge and 26 up), turns it off for good.
    void acknowledgeRadioNotice() {
        const std::string notice = otherWindow();
        ASSERT_FALSE(notice.empty()) << "the radio partner's notice never showed\n" << logs();
        shot(notice, "radio-notice");
        const std::optional<directortest::WindowFrame> frame = directortest::frameOf(*display_, notice);
        ASSERT_TRUE(frame) << "the notice went before it was answered";
        clickIn(notice, frame->width - 87, frame->height - 26);
        ASSERT_TRUE(XvfbDisplay::waitFor([&] { return !programWindows().contains(notice); }))
            << "the notice stayed after \"Ok, Got it.\"\n"
            << logs();
    }

    // The search pop-over from the bar's search button: the program's other window, once it has the program's
    // keyboard (a click before that would only bring it the keyboard). Answers its id.
    std::string openSearch() {
        const auto [x, y] = searchButton();
        click(x, y);
        const std::string popover = otherWindow();
        EXPECT_FALSE(popover.empty()) << "the search button opened no pop-over\n" << logs();
        if (popover.empty()) {
            return {};
        }
        const bool keyboard = XvfbDisplay::waitFor([&] { return popoverHasKeyboard(); });
        EXPECT_TRUE(keyboard) << "the search pop-over never took the keyboard\n" << windowsSeen(popover) << logs();
        return keyboard ? popover : std::string();
    }

    // Types `text` into the pop-over's field on the given tab (its earlier text replaced). The tab's click is seen
    // taken (the tab shows selected) before the field is clicked and typed into. Unless `answered` is false, waits
    // for the answer's rows.
    void search(const std::string& popover, SearchTab tab, const std::string& text, bool answered = true) {
        const auto [tabX, tabY] = searchTab(tab);
        clickIn(popover, tabX, tabY);
        const bool selected = XvfbDisplay::waitFor([&] { return showsTabSelected(popover, tab); });
        if (!selected) {
            screenShot("failed-tab-for-" + text);
        }
        ASSERT_TRUE(selected) << "the pop-over's " << (tab == SearchTab::radio ? "radio" : "library")
                              << " tab did not show selected after its click\n"
                              << windowsSeen(popover) << logs();
        const auto [fieldX, fieldY] = searchField();
        clickIn(popover, fieldX, fieldY);
        keysHere({"ctrl+a", "BackSpace"});
        typeHere(text);
        if (!answered) {
            return;
        }
        // The list's message ("No recent searches.", in the middle of the list) gives way to the answer's rows, in
        // the pop-over still open.
        const bool shown =
            XvfbDisplay::waitFor([&] { return programWindows().contains(popover) && !showsListMessage(popover); });
        if (!shown) {
            screenShot("failed-search-" + text);
        }
        EXPECT_TRUE(shown) << "the pop-over showed no answer for \"" << text << "\"\n"
                           << windowsSeen(popover) << requestLog() << logs();
    }

    // Whether the pop-over's list shows its centred message: light text across its middle row of pixels.
    bool showsListMessage(const std::string& popover) {
        const auto corner = display_->windowInfo(std::stoull(popover));
        if (!corner) {
            return false;
        }
        const ScreenArea area = onScreen(corner->x + 60, corner->y + 205, 140, 20);
        const std::vector<uint32_t> band = display_->pixelsIn(area.x, area.y, area.width, area.height);
        return std::any_of(band.begin(), band.end(), [](uint32_t rgb) {
            return ((rgb >> 16) & 0xFF) > 0x90 && ((rgb >> 8) & 0xFF) > 0x90 && (rgb & 0xFF) > 0x90;
        });
    }

    // Down in the field moves the keyboard into the results with the first one selected, and Return plays it.
    void playFirstResult(const std::string& /*popover*/) { keysHere({"Down", "Return"}); }
};

// Signed out, radio's one entry asks for a sign-in: the login window over the blurred main window.
TEST_F(RadioBrowserEndToEnd, SignedOutRadioOpensTheLoginWindowOverTheBlurredWindow) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    const std::string login = openLogin();
    ASSERT_FALSE(login.empty());
    // Nothing is asked of the catalogue before a sign-in.
    EXPECT_TRUE(stationSearches().empty()) << requestLog();
}

// The library tab finds the music folder's song by its name and plays it; signed out, the radio tab asks nothing
// of the catalogue.
TEST_F(RadioBrowserEndToEnd, TheSearchPopoverPlaysTheMusicFoldersSong) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) {
        return;
    }
    const std::string popover = openSearch();
    ASSERT_FALSE(popover.empty());
    ASSERT_NO_FATAL_FAILURE(search(popover, SearchTab::library, "B"));
    shot(popover, "library-search");
    playFirstResult(popover);
    ASSERT_NO_FATAL_FAILURE(hear(kSongB, "search-b"));

    const std::string still = programWindows().contains(popover) ? popover : openSearch();
    ASSERT_FALSE(still.empty());
    ASSERT_NO_FATAL_FAILURE(search(still, SearchTab::radio, "Tone", false));
    shot(still, "radio-search-signed-out");
    // Once the program has ended nothing more can come: what the catalogue heard is all it will hear.
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(stationSearches().empty()) << "signed out, the radio tab searched the catalogue\n" << requestLog();
}

// Signing in through the radio gate: "Local" lists the stations with logos, a double click plays one; search finds
// the song and the station; a restart comes back to "Local".
TEST_F(RadioBrowserEndToEnd, SigningInOpensLocalRadioWhichPlaysSearchesAndComesBackAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(start());
    if (IsSkipped()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    const std::string login = openLogin();
    ASSERT_FALSE(login.empty());
    ASSERT_NO_FATAL_FAILURE(signIn(login));
    ASSERT_NO_FATAL_FAILURE(acknowledgeRadioNotice());
    ASSERT_NO_FATAL_FAILURE(expectLocalStations("signed-in", 0, {0, 0}));

    const auto [rowX, rowY] = stationRow(0);
    doubleClick(rowX, rowY);
    ASSERT_NO_FATAL_FAILURE(hear(kToneHeard, "double-click-station"));
    screenShot("station-playing");

    std::string popover = openSearch();
    ASSERT_FALSE(popover.empty());
    ASSERT_NO_FATAL_FAILURE(search(popover, SearchTab::library, "B"));
    playFirstResult(popover);
    ASSERT_NO_FATAL_FAILURE(hear(kSongB, "search-b"));

    if (!programWindows().contains(popover)) {
        popover = openSearch();
        ASSERT_FALSE(popover.empty());
    }
    // Playing from the pop-over leaves it open with the keyboard.
    ASSERT_TRUE(popoverHasKeyboard()) << "after playing \"B\" the pop-over no longer has the keyboard\n"
                                      << windowsSeen(popover) << logs();
    ASSERT_NO_FATAL_FAILURE(search(popover, SearchTab::radio, "Tone"));
    const bool searched = directortest::eventually([&] {
        const std::vector<std::string> searches = stationSearches();
        return std::find(searches.begin(), searches.end(), "Tone") != searches.end();
    });
    if (!searched) {
        screenShot("failed-radio-search");
    }
    ASSERT_TRUE(searched) << "the radio tab never searched the catalogue for \"Tone\"\n"
                          << windowsSeen(popover) << requestLog() << logs();
    shot(popover, "radio-search");
    playFirstResult(popover);
    ASSERT_NO_FATAL_FAILURE(hear(kToneHeard, "search-station"));

    ASSERT_NO_FATAL_FAILURE(quit());
    const size_t searchesBefore = stationSearches().size();
    const std::vector<size_t> logosBefore = logoRequests();
    // The program closes the browser as it quits; opened again, it comes back to the entry chosen last.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    ASSERT_NO_FATAL_FAILURE(expectLocalStations("after-restart", searchesBefore, logosBefore));
}

} // namespace
