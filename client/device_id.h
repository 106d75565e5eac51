#pragma once
// The device's unique id: what ties the remembered login to this machine. On Linux it is the
// system's machine id; where there is none, a random id made once and kept in the per-user folder.
// Tests replace the source with set_device_id_source so that they never read the machine's own.
//
// Lifetime: free functions; the source is process-wide. Main thread only.
#include <functional>
#include <string>

namespace nadrel {

// The id: never empty (a last-resort fixed text when neither the system nor the user folder can
// give one, so the remembered login still opens on the device that wrote it).
std::string device_unique_id();
// An empty function goes back to the platform's own source.
void set_device_id_source(std::function<std::string()> source);

}  // namespace nadrel
