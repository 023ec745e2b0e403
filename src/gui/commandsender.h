#pragma once

#include <QString>

#include <functional>

// Sends one command line to the receiver the way the main window's own buttons do.
using CommandSender = std::function<void(const QString& command)>;
