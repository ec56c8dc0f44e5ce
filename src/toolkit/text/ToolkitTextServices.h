// The toolkit's text services for the imaging layer: the font service (FontUtils), the vectorizer
// creator, the font-thread creator and the DIB text-out. Programs and tests call the installer once at start-up.
#pragma once

namespace slm {

// Fills FontUtils (unless a TWinFontUtils is already installed), the CreateVectorizer hook, the
// CreateFontThread hook and DibTextOut. Calling it again is harmless.
void InstallToolkitTextServices();

}  // namespace slm
