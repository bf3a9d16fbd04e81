#pragma once

class QQuickWindow;

namespace velmora::app {

// Qt Quick looks again at what lies under a still pointer only when a frame begins with
// items changed, before the layouts of that frame run: a button that a layout moves away
// from the pointer would stay lit as if hovered until the mouse moves. After every frame,
// this makes the pointer move where it is, so what is hovered follows the layout.
void keep_hover_current(QQuickWindow& window);

}  // namespace velmora::app
