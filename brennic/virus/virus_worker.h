#pragma once
// The virus worker's part of the queue: what a pass does with a batch of detections
// (count them into the table) and what a requested flush runs (UploadVirusList).
// The thread, its wake-ups and its end are core/background_queue.h's.
#include "virus/virus_list.h"
