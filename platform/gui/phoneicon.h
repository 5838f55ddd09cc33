#pragma once
// The program's picture: a desk telephone, drawn at any size (About panel, window and
// notification-area icon).

#include <QIcon>
#include <QPixmap>

namespace vodrel {

QPixmap TelephonePicture(int size);
QIcon TelephoneIcon();

}  // namespace vodrel
