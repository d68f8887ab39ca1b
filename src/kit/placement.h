#pragma once
// Where a window opens: inside the available area of the screen its owner
// stands on (panels left out), its frame and title bar included. Windows
// are designed for a 1024 x 768 screen or larger; on a scaled laptop
// (1280 x 720 logical at 150 %) a tall one would open with its buttons under
// the panel.
class QRect;
class QWidget;

namespace shell::kit {

// For a window about to open: centred over the owner unless it placed
// itself, and made smaller where it is taller or wider than the area, so
// that its buttons can be reached.
void fit_to_screen(QWidget *window, const QWidget *owner);
// An MDI child's frame, moved inside its area (the MDI area's viewport),
// its top-left corner first: the main window is the user's to enlarge, so a
// child larger than the area keeps its size.
void fit_inside(QWidget *frame, const QRect &area);

} // namespace shell::kit
