// The user-guide downloader mode ("-dwnldhlp"): one downloader runs at a time, agreed through the
// channel "MAA40550FAF4394785A3B85FF25A4ECC40"; it shows the download window as the application's
// main window and opens the online help page when the guide was not opened.
//
// The addresses are built on hosts of the program settings ("nvo.ini"):
// - the index document "https://" + host + "/files/slidemill/user-guides/userguide.ini", host
//   ":Main:sav_download_host" (default "download.slidemill.example.org");
// - the online help page "https://" + host + "/slidemill/help", host ":Main:sav_website_host"
//   (default "slidemill.example.org").
// A host may carry a port ("127.0.0.1:8443").
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slm {

class TMultiAppManager;

inline constexpr char kUserGuideChannelName[] = "MAA40550FAF4394785A3B85FF25A4ECC40";

std::string UserGuideIndexAddress();
std::u16string OnlineHelpAddress();

// False when no argument after the program is "-dwnldhlp" (in any case). Otherwise joins the
// channel; when another downloader serves, the process ends (EndUserGuideProcess; false when that
// returns). Then makes the application (initialised, unless one exists) with its window kept off
// the taskbar, and answers true.
bool HasUserGuideSwitch(const std::vector<std::u16string>& tokens);
// False without the switch; otherwise the download window (index address, the program's version
// text as section, the interface language as key, OnUserGuideDownloadDone with the help page's
// address and EndUserGuideProcess) as the application's main window and its message loop; true
// when the loop ended (the process normally ends first).
bool RunUserGuideDownloadMode(const std::vector<std::u16string>& tokens);
// The end callback (on the download thread, so the address is read from the settings before):
// any result but a guide opened opens the online help page through the desktop's allow-list.
void OnUserGuideDownloadDone(int32_t result, const std::u16string& helpAddress);

// The end of a downloader process: the channel released (so that its names go), the output
// flushed, exit code 0. Runs EndUserGuideProcessHook instead when one is set (tests), and then
// returns.
void EndUserGuideProcess();
extern std::function<void()> EndUserGuideProcessHook;
// The process's channel once HasUserGuideSwitch made it; null otherwise.
TMultiAppManager* UserGuideChannel();
// Lets the channel go (its listener ends).
void ReleaseUserGuideChannel();

// Fills the program block's downloader hook (RunUserGuideDownloadModeHook) with this mode;
// Finalize empties it and lets the channel go.
void InstallUserGuideDownloadMode();
void FinalizeUserGuideDownloadMode();

}  // namespace slm
