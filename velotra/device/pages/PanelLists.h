// Small readers of a channel's list-mode settings, shared by the panel's
// list-mode and list-file code.
#pragma once

#include <QString>
#include <string>

namespace VARN {

class Channel;
class VARNMCAException;

namespace lists {

// The parameter's value codename or number; empty or 0 when the channel
// lacks it. Device-backed values are read from the device.
QString codename(Channel* c, const char* codename);
double number(Channel* c, const char* codename);
bool isAscii(Channel* c);
QString extension(Channel* c);
QString safeName(const std::string& name);
// Device name, serial number and channel, the stem of every list file.
QString fileStem(Channel* c);
void splitPath(const QString& path, QString* folder, QString* file);
bool isSynchronised(Channel* c);
// List mode on with the events kept in device memory.
bool savesLocally(Channel* c);
// Logs a refused read of the lists data and returns the text its box shows.
QString dataError(const VARNMCAException& e);

}  // namespace lists
}  // namespace VARN
