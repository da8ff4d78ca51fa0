// Candidate weights: the prediction and the weight of every new Voronoi node and edge point,
// from the squared radius of its empty circle and the adaption method of the run.
#ifndef KORVINDO_ADAPTIVE_H
#define KORVINDO_ADAPTIVE_H

// Adaption methods, the values of ADAPTION_METHOD.
#define NO_ADAPTION 0
#define VARIANCE_ADAPTION 1
#define DERIATIVE_ADAPTION 2
#define PREDICTIVE_ADAPTION 3

// Set callback over the new entries of an insertion: predicts the grey at the entry and
// weighs it; 1 to go on, 255 when the nearby samples cannot be collected.
int Calculate_Weight(int node, void *data_p);

// The adaption methods; each stores the entry's weight with Update_Node_Weight.
void No_Adaption(int node);
void Variance_Adaption(int node);
void Deriative_Adaption(int node);
void Predictive_Adaption(int node);
void Default_Adaption(int node);

// Statistics of an entry's creators (three for a node, two for an edge point).
double samples_distance(int si, int sj);
double average(int node);
double variance(int node);
double deriative(int node);

#endif
