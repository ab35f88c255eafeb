#pragma once
// The help window: the topics of resources/help, one HTML file per topic
// ("~What_s_new_in_Vellumar_3.4_" is What_s_new_in_Vellumar_3.4_.html;
// the contents are index.html).
#include <QString>
#include <QTextBrowser>

#include "platform/core/export.h"

namespace vm {

class VM_API HelpWindow : public QTextBrowser {
  Q_OBJECT
 public:
  // Shows the topic in the one help window, opening it when needed.
  static HelpWindow* showTopic(const QString& topic);
  // The file of a topic.
  static QString topicFile(const QString& topic);

 private:
  HelpWindow();
};

}  // namespace vm
