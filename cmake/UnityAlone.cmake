# Source files (relative to the top folder) compiled on their own in unity builds (see
# DROVIK_UNITY in Drovik.cmake): each has a file-local name that another file of its library or
# test program defines too. Renaming the clashing names takes a file off this list. The second
# part lists files whose compile costs far more than their size says (template-heavy JSON
# readers): beside others they made a batch of more than 20 s in the ASan tree.
set(DROVIK_UNITY_ALONE
  common/archive/mods_toml.cpp
  client/data/block_registry.cpp
  client/data/blocks_cache.cpp
  client/data/items_cache.cpp
  client/render/world/world_queries.cpp
  client/world/collision_queries.cpp
  client/world/fluids.cpp
  client/world/redstone.cpp
  client/world/save_file.cpp
  tests/client/app/program_test.cpp
  tests/client/app/screen_services_test.cpp
  tests/client/app/core/options_file_test.cpp
  tests/client/app/core/platform_helpers_test.cpp
  tests/client/data/collision_shapes_test.cpp
  tests/client/render/world/world_jobs_test.cpp
  tests/client/render/world/world_update_test.cpp
  tests/client/resources/resource_manager_tsan_test.cpp
  tests/client/worldgen/climate_tree_test.cpp
  tests/launcher/page_driver_test.cpp
  tests/client/worldgen/density_nodes_test.cpp
  tests/kit/kit_density.cpp
  tools/demo/demo_title.cpp
  tools/demo/demo_widgets.cpp
  # costly
  client/data/block_registry_build.cpp
  # The client's record and its frame (17 s alone on an idle core; its batch took 21 to 23 s).
  client/app/client.cpp
  # A JSON reader's parser instances (15 to 23 s alone at a load of 7 on eight cores; their
  # batches took 27 to 37 s) and the world jobs' templates (17 s alone).
  client/data/item_registry_build.cpp
  client/render/world/biome_visuals.cpp
  client/render/world/world_jobs.cpp
  # The language files' and the languages' JSON readers (16 and 15 s alone at a load of 10 on
  # eight cores; one file, 25 s) and the pack repository's (17 s): their batch took 40 s.
  client/resources/language.cpp
  client/resources/language_list.cpp
  client/resources/pack_repository.cpp
  # The demo tree's block models, written as nested JSON values: one file of 20 s alone on an
  # idle core (22 s in its batch), now two.
  tools/demo/demo_model_shapes.cpp
  tools/demo/demo_models.cpp
)
