#pragma once
// The program's start-up and its command line.

enum class ServerSwitch { None, RegServer, UnregServer };

struct CommandLine {
    ServerSwitch registration = ServerSwitch::None;
    bool automation = false;
};

// A switch is "/" or "-" followed by its name in any letter case.
CommandLine ParseCommandLine(int argc, char** argv);

// Creates the program's long-lived windows and objects in their order (launcher, gateway, ...).
// Throws what their constructors throw.
void CreateStartupObjects();
// Deletes what CreateStartupObjects made, the gateway last, and clears their pointers.
void DestroyStartupObjects();

// The whole program: answers the process's exit code.
int VirelleMain(int argc, char** argv);
