#pragma once
// What a second start in window mode and the running agent say to each other, over Qt's local
// socket or the Windows named pipe: one short request, one short answer.
namespace halvora::plataforma {

inline constexpr char PEDIDO_JANELA[] = "mostrar\n";
inline constexpr char RESPOSTA_JANELA[] = "mostrada\n";

}  // namespace halvora::plataforma
