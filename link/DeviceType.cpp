/*
 * Maps the model text of an identification answer to a kind through a table built once, on the
 * first call. Several texts, Cyrillic and Latin, lead to the same kind, and Quendra has none.
 */
#include "DeviceType.h"

#include <QHash>

int DeviceType::fromModel(const QString &model)
{
    static const QHash<QString, int> kinds = {
        {QStringLiteral("Люмо"), Lumo},
        {QStringLiteral("Lumo"), Lumo},
        {QStringLiteral("Кестра"), Kestra},
        {QStringLiteral("Kestra"), Kestra},
        {QStringLiteral("Brisa"), Brisa},
        {QStringLiteral("Кестрин"), Kestrin},
        {QStringLiteral("Kestrin"), Kestrin},
        {QStringLiteral("Анализатор кислорода переносной"), Kestrin},
        {QStringLiteral("Portable oxygen analyzer"), Kestrin},
        {QStringLiteral("Zorvex"), Zorvex},
        {QStringLiteral("Quarn"), Quarn},
        {QStringLiteral("Tavel"), Harlen},
        {QStringLiteral("Плекура"), Pleko},
        {QStringLiteral("Morvik"), Pleko},
        {QStringLiteral("Plekura"), Pleko},
        {QStringLiteral("Sendra"), Sendra},
        {QStringLiteral("Oberan"), Oberan},
        {QStringLiteral("Fenrak"), Vantor},
    };
    // The lookup is exact: "kestra" in lower case gives Unknown.
    return kinds.value(model, Unknown);
}
