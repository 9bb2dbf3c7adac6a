#pragma once

#include <QPixmap>
#include <QString>

// The tool's pictures, drawn here rather than shipped as files.
namespace Pictures {

enum class Lamp { Green, Red };

QPixmap lamp(Lamp colour);               // 16 x 16 round lamp (also the dots of the init window)
QPixmap toolbarPicture(const QString& key);  // 16 x 16, keys ini, exchange, properties, portopen, help, exit
QPixmap splash();                        // 480 x 320

} // namespace Pictures
