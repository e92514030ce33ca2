#pragma once
// The platform's help, asked for a context number. The program configures no help file, so the
// request ends in the platform's own answer that there is no help.
void ShowHelpContext(int context);
