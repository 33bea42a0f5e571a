/*
 * Joins the stored members into what_, the parameters being moved from already.
 */
#include "NamedException.h"

NamedException::NamedException(QString name, QString reason)
    : name_(std::move(name)), reason_(std::move(reason)),
      what_((name_ + QStringLiteral(": ") + reason_).toStdString())
{
}
