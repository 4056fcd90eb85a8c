// The program's own pictures, drawn at run time: toolbar glyphs, the logo
// and the window icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace quarvin {

enum class Glyph { Open, Back, Forward, Up, Search, Needed, NotNeeded, Clear, Save, Print, Export, About, Close };

QIcon drawGlyph(Glyph glyph);
QPixmap drawLogo(int width, int height);
QIcon windowIcon();

}  // namespace quarvin
