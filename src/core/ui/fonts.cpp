/*
 * Asks the font database which families exist and supplies only the missing ones: a substitute
 * name for the text face, a font file loaded for the icons.
 */
#include "core/ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace kestrow {

void provideFonts()
{
    const QStringList families = QFontDatabase::families();
    if (!families.contains(QStringLiteral("NotoSansSC")))
        QFont::insertSubstitution(QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"));
    if (!families.contains(QStringLiteral("Material Icons")))
        QFontDatabase::addApplicationFont(QStringLiteral(
            "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
}

} // namespace kestrow
