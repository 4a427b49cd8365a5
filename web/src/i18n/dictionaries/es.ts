// French text -> es.
export const es: Record<string, string> = {
  'Bienvenue dans Orvane Player': "Bienvenido a Orvane Player",
};
