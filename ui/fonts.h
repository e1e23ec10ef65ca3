#pragma once

// The dialogs ask for "Microsoft YaHei", which rarely exists outside Windows. Where it is
// missing, it is substituted by an installed CJK family so that the Chinese texts render with a
// real font. Needs the GUI application; does its work once, later calls return at once.
void EnsureChineseFontSubstitution();

class QFont;

// "Microsoft YaHei" (or its substitute) at a point size, bold or normal, never italic.
QFont DesignFont(int pointSize, bool bold);

// The font of every widget of the program's windows that sets none of its own, the title labels
// included: the dialog family at the size Windows gives its own dialogs. Without it a widget
// keeps the platform's default font, which under a Chinese Windows may lack the glyphs or the
// metrics the fixed design sizes assume.
QFont WindowFont();

class QWidget;
// Gives the window and each of its present child widgets that has no font of its own the window
// font. Set on each child, not only inherited: a widget with a style sheet takes no font from
// its parent.
void UseWindowFont(QWidget* window);
