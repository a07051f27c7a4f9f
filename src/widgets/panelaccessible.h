#pragma once

namespace veltrane {

// What a screen reader learns of the data panel: a read-only, multi-line
// text whose characters, length and selection it can ask for, and select.
// Installed once, before the first panel is asked for.
void installPanelAccessible();

} // namespace veltrane
