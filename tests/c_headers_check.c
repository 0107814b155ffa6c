/* The host declarations and the instance record are plain C: this file only has to compile as
 * C11. */
#include "host/item_info.h"
#include "host/module_descriptor.h"
#include "host/shader_handler.h"
#include "host/shading_sample.h"
#include "host/vec3.h"
#include "module/shader_instance.h"

int hostHeadersCompileAsC(void);
int hostHeadersCompileAsC(void) {
    ShadingSample sample = {0};
    ShaderHandlerTable table = {0};
    return (int)(sizeof(sample) + sizeof(table));
}
