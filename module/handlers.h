// The handler operations the "ShaderHandler" activation puts into the host's table.
#pragma once

#include <cstdint>

#include "host/shader_handler.h"

extern "C" {
// On success *error is left untouched, so failure shows in the null return; the instance comes
// from malloc and must go back through shaderDestroy, which frees it.
ShaderInstanceHandle* HOST_CALL shaderCreate(const char** error);
void HOST_CALL shaderDestroy(ShaderInstanceHandle* instance);
const char* HOST_CALL shaderCopy(ShaderInstanceHandle* first, ShaderInstanceHandle* second);
const char* HOST_CALL shaderLoad(ShaderInstanceHandle* instance, const void* state);
const char* HOST_CALL shaderSave(ShaderInstanceHandle* instance, const void* state);
const char* HOST_CALL shaderInit(ShaderInstanceHandle* instance, int32_t mode);
void HOST_CALL shaderCleanup(ShaderInstanceHandle* instance);
// Ignores frame and time; until a call has stored a non-null service, shaderEvaluate walks no
// lights.
const char* HOST_CALL shaderNewTime(ShaderInstanceHandle* instance, int32_t frame, double time);
void HOST_CALL shaderEvaluate(ShaderInstanceHandle* instance, ShadingSample* sample);
uint32_t HOST_CALL shaderFlags(ShaderInstanceHandle* instance);
// The returned text lives inside the instance, so the pointer dies with shaderDestroy.
const char* HOST_CALL shaderDescribe(ShaderInstanceHandle* instance);
}
