/*
 * Picks the resource directory by first match; only the one beside the program is tested for
 * existence, so the result may name a missing directory.
 */
#include "platform/qt/resources.h"

#include <QCoreApplication>
#include <QDir>

namespace vm {

QString resourceDir() {
  QByteArray env = qgetenv("VELLUMAR_RESOURCES");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  QString beside = QCoreApplication::applicationDirPath() + "/resources";
  if (QDir(beside).exists()) return beside;
#ifdef VELLUMAR_RESOURCE_DIR
  return QStringLiteral(VELLUMAR_RESOURCE_DIR);
#else
  return beside;
#endif
}

}  // namespace vm
