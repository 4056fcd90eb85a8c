// The program's own pictures: toolbar glyphs and the logo drawn at run time
// for the screen's pixel ratio, and the application icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace quarvin {

enum class Glyph { Open, Back, Forward, Up, Search, Needed, NotNeeded, Clear, Save, Print, Export, About, Close };

QIcon drawGlyph(Glyph glyph);
// `width` x `height` device-independent pixels drawn for `pixelRatio`.
QPixmap drawLogo(int width, int height, qreal pixelRatio = 1.0);
// The program's icon: the desktop theme's "quarvin-light" when installed,
// else the copies built into the program.
QIcon applicationIcon();

}  // namespace quarvin
