// The toolkit's text services for the imaging layer: the font service (FontUtils), the vectorizer
// creator and the font-thread creator. Programs and tests call the installer once at start-up.
#pragma once

namespace slm {

// Fills FontUtils (unless a TWinFontUtils is already installed), the CreateVectorizer hook and the
// CreateFontThread hook. Calling it again is harmless.
void InstallToolkitTextServices();

}  // namespace slm
