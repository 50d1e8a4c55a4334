# Compiles resource scripts with llvm-rc and embeds the .res files in the target's executable.
# (Placeholder until the resource build lands: does nothing yet.)
function(quorvel_embed_resources target)
endfunction()
function(quorvel_embed_afx_resources target)
endfunction()
