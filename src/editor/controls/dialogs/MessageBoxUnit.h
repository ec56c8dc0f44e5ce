// The message box with a check box to not show it again: buttons and icon chosen by the message-box
// flags, the user's choice remembered in the program settings (section "MessageBoxChecked", keys
// "Checked_" + name and "Result_" + name) so that a box once ticked answers without showing.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TFormServices;

// Flags: bits 0-3 the button set (0 OK; 1 OK, Cancel; 2 Abort, Retry, Ignore; 3 Yes, No, Cancel;
// 4 Yes, No; 5 Retry, Cancel), bits 4-7 the icon (0x10 hand, 0x20 question, 0x30 exclamation, 0x40
// asterisk), bits 8-11 the default button. Results as the system's boxes give them.
constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;
constexpr int32_t kIdAbort = 3;
constexpr int32_t kIdRetry = 4;
constexpr int32_t kIdIgnore = 5;
constexpr int32_t kIdYes = 6;
constexpr int32_t kIdNo = 7;

// A name whose "Checked_" key is set answers its "Result_" (1 when missing) and shows nothing;
// otherwise the box shows with the check box ("CommonDialogs"/"DontShow") unticked, and a tick
// given with an answer other than Cancel is stored with that answer.
int32_t MessageBoxChecked(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                          const std::string& name, uint32_t flags);

// Shows the box with the check box caption and state; checked receives the state at the end. The
// OK box answers 1 however it was closed; the Abort/Retry/Ignore and Yes/No boxes close only by a
// button; the others answer Cancel when closed otherwise. Without host forms nothing shows: the
// answer is the default button's. An unknown button set is an assertion.
int32_t ShowCheckedMessageBox(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                              const std::u16string& checkCaption, uint32_t flags, bool& checked);

}  // namespace slm
