// Spew: the channels of debug spew. This console has none, so starting and stopping them does
// nothing; the calls keep their place in the start-up and teardown order.
#pragma once

void SpewInit();
void SpewTerminate();
