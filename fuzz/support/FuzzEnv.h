// FuzzEnv: the start-up every fuzz target shares.
#pragma once

// The engine as the tests have it, with notices kept off the modal path. Cheap after the first call,
// so targets call it at the top of every input (libFuzzer and the seed runner alike).
void FuzzEnvInit();
