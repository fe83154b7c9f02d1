# The layers of src/, bottom to top, separated by "|", the folders of one
# layer by ",". A folder uses (includes, links) only folders of lower layers,
# and links all of them: a new folder is one entry here.
set(VELTOR_LAYERS
    "platform|msgbase,doorio|data,fido,hudson,jam,squish|bases,session|reply,services|readers|door,builder")

# Sets, from the table: VELTOR_FOLDERS to every folder, bottom to top;
# VELTOR_LAYER_OF_<folder> to the folder's layer number; VELTOR_BELOW_<folder>
# to the folders of the layers below its own, the ones it may use.
macro(veltor_number_layers)
  string(REPLACE "|" ";" _groups "${VELTOR_LAYERS}")
  set(_layer 0)
  set(_below "")
  set(VELTOR_FOLDERS "")
  foreach(_group IN LISTS _groups)
    string(REPLACE "," ";" _folders "${_group}")
    foreach(_folder IN LISTS _folders)
      set(VELTOR_LAYER_OF_${_folder} ${_layer})
      set(VELTOR_BELOW_${_folder} ${_below})
    endforeach()
    list(APPEND VELTOR_FOLDERS ${_folders})
    list(APPEND _below ${_folders})
    math(EXPR _layer "${_layer} + 1")
  endforeach()
endmacro()
