// French text -> pt.
export const pt: Record<string, string> = {
  'Bienvenue dans Orvane Player': "Bem-vindo ao Orvane Player",
};
