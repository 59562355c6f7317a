#pragma once
class TrapHost;

// Open and close one trap bypass of the calling thread.
void StartTrapBypass(TrapHost* host);
void EndTrapBypass(TrapHost* host);
