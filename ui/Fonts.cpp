#include "Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

void InstallFontSubstitutions()
{
    const QStringList songFaces{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
    for (const QString& face : songFaces) {
        if (QFontDatabase::hasFamily(face)) {
            QFont::insertSubstitution(QStringLiteral("SimSun"), face);
            QFont::insertSubstitution(QStringLiteral("宋体"), face);
            break;
        }
    }
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
}
