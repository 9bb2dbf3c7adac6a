#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// The name the window design gives the face; SimSun is its other name.
const QString SongFace = QStringLiteral("宋体");

} // namespace

void InstallFontSubstitutions()
{
    const QStringList songFaces{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
    for (const QString& face : songFaces) {
        if (QFontDatabase::hasFamily(face)) {
            QFont::insertSubstitution(QStringLiteral("SimSun"), face);
            QFont::insertSubstitution(SongFace, face);
            break;
        }
    }
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
}

QFont SongFont(qreal pointSize)
{
    QFont font(SongFace);
    font.setPointSizeF(pointSize);
    return font;
}
