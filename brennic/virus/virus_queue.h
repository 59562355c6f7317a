#pragma once
#include "virus/virus_list.h"
#include "virus/virus_record.h"

// Hands a copy of the record to the worker's queue, which starts a worker when none
// runs. Never waits for the worker or the table. Dropped only when the heap cannot
// hold one more record.
void QueueVirusRecord(CVirusList& list, const VirusRecord& record);
