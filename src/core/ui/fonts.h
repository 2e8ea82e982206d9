#pragma once

namespace kestrow {

/// Makes the screens' font families available: "NotoSansSC" (Debian ships the face as
/// "Noto Sans CJK SC") and "Material Icons" for the buttons' icons. Needs the application.
void provideFonts();

} // namespace kestrow
