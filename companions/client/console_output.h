#pragma once
// The program is a window program: it gets no console of its own. When it was
// started with its output going nowhere but its parent has a console (a command
// prompt), what it prints (--help, refusals) goes to that console; output
// redirected to a file or pipe is used as it is.
void UseParentConsoleForOutput();
