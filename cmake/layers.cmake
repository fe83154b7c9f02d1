# The layers of src/, bottom to top, separated by "|", the folders of one
# layer by ",". A folder uses (includes, links) only folders of lower layers.
set(VELTOR_LAYERS
    "platform|msgbase,doorio|data,fido,hudson,jam,squish|bases,session|reply,services|readers|door,builder")

# Sets VELTOR_LAYER_OF_<folder> to the folder's layer number for every folder.
macro(veltor_number_layers)
  string(REPLACE "|" ";" _groups "${VELTOR_LAYERS}")
  set(_layer 0)
  foreach(_group IN LISTS _groups)
    string(REPLACE "," ";" _folders "${_group}")
    foreach(_folder IN LISTS _folders)
      set(VELTOR_LAYER_OF_${_folder} ${_layer})
    endforeach()
    math(EXPR _layer "${_layer} + 1")
  endforeach()
endmacro()
