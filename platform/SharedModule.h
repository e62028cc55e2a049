// A shared library opened while the program runs, so that code with heavy libraries of its own
// loads when it is first needed rather than at every start. It stays open until the program
// ends: its code and objects may be in use to the last. Failures raise Exception with a German
// message that names the file.
#pragma once

#include <string>

class SharedModule {
public:
    explicit SharedModule(const std::string& path);
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;

    // The address of the exported symbol `name`.
    void* Symbol(const char* name) const;

private:
    std::string path_;
    void* handle_;
};
