#pragma once

// The dialogs ask for "Microsoft YaHei", which rarely exists outside Windows. Where it is
// missing, it is substituted by an installed CJK family so that the Chinese texts render with a
// real font. Needs the GUI application; does its work once, later calls return at once.
void EnsureChineseFontSubstitution();

class QFont;

// "Microsoft YaHei" (or its substitute) at a point size, bold or normal, never italic.
QFont DesignFont(int pointSize, bool bold);
