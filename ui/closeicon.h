#pragma once

class QPushButton;

// The close icon of both windows' title strips: the picture drawn at the icon size (20 design
// pixels), so that it covers the whole face of its smaller button (15) and no frame of the
// button shows at any DPI. Left at its own 20 pixels, the picture would uncover the frame once
// the button grows past them (22 pixels at 144 DPI).
void SetCloseIcon(QPushButton* button);
