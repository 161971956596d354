/*
 * Registers two resource fonts on the first call and caches the second one's family name, or
 * "Droid Sans" if it yields none.
 */
#include "app_font.h"

#include <QFontDatabase>
#include <QStringList>

QString applicationFontFamily() {
    static const QString family = [] {
        QFontDatabase::addApplicationFont(QStringLiteral(":/firmware/DejaVuSans.ttf"));
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/firmware/DroidSans.ttf"));
        return QFontDatabase::applicationFontFamilies(id).value(0, QStringLiteral("Droid Sans"));
    }();
    return family;
}
